#pragma once

#include <QStringList>

#include <cstdio>

// The headless check: runs tidy over files and folder trees without a window
// and prints what it found in the form editors and CI systems annotate.
//
//   velquin --check [--jobs N] [--options "<tidy options>"]
//                   [--format text|json|github|checkstyle|junit|sarif]
//                   [--baseline FILE] [--write-baseline FILE] [--shard K/N]
//                   [--stdin-name NAME] PATH... ("-": standard input)
namespace CheckMode {

// `arguments` are the words after "--check". Returns the exit status:
// 0 every file clean, 1 warnings at worst, 2 errors, 3 a file failed, the
// command line is wrong, a baseline cannot be read or written, or tidy does
// not accept the options.
int run(const QStringList &arguments, FILE *out, FILE *err);

QString usage();

} // namespace CheckMode
