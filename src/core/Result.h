#pragma once

#include <QString>

#include <optional>
#include <utility>

// Why something failed: the system's error code where a system call failed
// (0 where none did, as for a rule of the program's own) and a text for the
// user, already saying what went wrong in words.
struct Failure
{
    int code = 0;
    QString text;
};

// A value or the failure that kept it from being made: how the platform and
// the engine report what can go wrong in the course of things, instead of
// out-parameters beside a flag. Exceptions stay for what the user sees as
// one (the report dialog) and for the runner's start.
//
//   Result<QByteArray> content = readWholeFile(path);
//   if (!content)
//       note(content.failure().text);
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Only when !ok().
    const Failure &failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};

// Success without a value, or the failure.
template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failed(true), m_failure(std::move(failure)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Failure &failure() const { return m_failure; }

private:
    bool m_failed = false;
    Failure m_failure;
};
