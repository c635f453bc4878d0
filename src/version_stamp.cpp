// The program's version as an ELF note, read back from the program file at
// run time. Linked only into executables, so a library never claims a version.
#include <cstdint>

namespace {

struct VersionNote
{
    std::uint32_t nameSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char name[8];
    std::uint16_t version[4];
};

static_assert(sizeof(VersionNote) == 28);

[[gnu::used, gnu::section(".note.velquin.version"),
  gnu::aligned(4)]] const VersionNote kVersionNote = {8,
                                                      8,
                                                      0x5651,
                                                      {'V', 'e', 'l', 'q', 'u', 'i', 'n', '\0'},
                                                      {VELQUIN_VERSION_MAJOR, VELQUIN_VERSION_MINOR,
                                                       VELQUIN_VERSION_PATCH, VELQUIN_VERSION_TWEAK}};

} // namespace
