#!/usr/bin/env python3
"""Shows that the build's QFuture refuses every way of writing a typed future as a QFuture<void>.

    check_forms.py --compiler <c++> --guard <folder> -- <flags for Qt's headers...>

Forms.cpp holds the cases. Each FAILS_<name> case is compiled alone (syntax only) twice: against
Qt's own headers, where it must compile, so that it is a real hand-off the guard has to catch and
not a mistake of the case; and with <folder> (the build's QFuture) first on the include path,
where it must fail: the two compilations differ in that header alone. (Some forms fail on the
deleted function, others, such as std::pair's and std::optional's constructors, because their
constraints see the conversion gone.) The COMPILES_ cases, futures handed on as the type they
are, are compiled together and must compile both ways. Then the check header the build reads first
in every source (<folder>/FutureHandOffCheck.h): with the build's include path a source compiles,
and with Qt's folders given by -I before it, so that the source would read Qt's own qfuture.h, the
compilation stops with the header's message. Prints one line per case; the exit status is 1 when
any case does not hold.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, 'Forms.cpp')


def compile_case(compiler, flags, define, guard):
    command = [compiler, '-std=c++20', '-fsyntax-only', '-fPIC', '-D' + define]
    if guard:
        command += ['-isystem', os.path.join(guard, 'QtCore'), '-isystem', guard]
    command += flags + [SOURCE]
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode == 0, result.stderr


def check(compiler, flags, guard, define):
    """Returns (holds, line) for one case."""
    ok_plain, errors_plain = compile_case(compiler, flags, define, None)
    ok_guarded, errors_guarded = compile_case(compiler, flags, define, guard)
    name = define.split('_', 1)[1]
    if not ok_plain:
        first = next((l for l in errors_plain.splitlines() if 'error' in l), errors_plain.strip())
        return False, f'{name}: does not compile against Qt\'s own header: {first}'
    if define.startswith('FAILS_'):
        if ok_guarded:
            return False, f'{name}: compiles against the build\'s QFuture (the hand-off goes unseen)'
        return True, f'{name}: refused'
    if not ok_guarded:
        first = next((l for l in errors_guarded.splitlines() if 'error' in l), errors_guarded.strip())
        return False, f'{name}: a same-type hand-off does not compile against the build\'s QFuture: {first}'
    return True, f'{name}: compiles'


MARK_MESSAGE = "reads Qt's own QtCore/qfuture.h"


def check_mark(compiler, flags, guard):
    """Returns [(holds, line)] for the check header: quiet on the build's path, stopping on Qt's."""
    check = os.path.join(guard, 'FutureHandOffCheck.h')
    if not os.path.isfile(check):
        return [(False, f'mark: no {check}: the build does not read the check header first')]
    source = os.path.join(HERE, 'Forms.cpp')
    base = [compiler, '-std=c++20', '-fsyntax-only', '-fPIC', '-DCOMPILES_MARK', '-include', check,
            '-isystem', os.path.join(guard, 'QtCore'), '-isystem', guard]
    # Qt's folders as plain -I instead of -isystem: searched before every -isystem folder, the copy's
    # included. (GCC ignores a -I folder that is also a system folder, so they are not given both ways.)
    qt_first = ['-I' if flag == '-isystem' else flag for flag in flags]
    results = []
    ok = subprocess.run(base + flags + [source], capture_output=True, text=True)
    results.append((ok.returncode == 0,
                    'mark: the build\'s include path compiles' if ok.returncode == 0 else
                    'mark: the build\'s include path does not compile: ' + ok.stderr.strip()[:400]))
    if qt_first == flags:
        results.append((False, 'mark: no -isystem folder of Qt among the flags to put first'))
        return results
    stopped = subprocess.run(base + qt_first + [source], capture_output=True, text=True)
    if stopped.returncode != 0 and MARK_MESSAGE in stopped.stderr:
        results.append((True, 'mark: Qt\'s folders first stop the compilation with the message'))
    elif stopped.returncode != 0:
        results.append((False, 'mark: Qt\'s folders first fail, but not with the message: '
                        + stopped.stderr.strip()[:400]))
    else:
        results.append((False, 'mark: Qt\'s folders first compile unchecked'))
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--compiler', required=True)
    parser.add_argument('--guard', required=True)
    parser.add_argument('flags', nargs='*')
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.guard, 'QtCore', 'qfuture.h')):
        print(f'no QtCore/qfuture.h below {args.guard}: the build was configured without the check')
        return 1
    with open(SOURCE) as f:
        defines = sorted(set(re.findall(r'^#ifdef ((?:FAILS|COMPILES)_\w+)', f.read(), re.M)))
    if not any(d.startswith('FAILS_') for d in defines) or not any(d.startswith('COMPILES_') for d in defines):
        print('Forms.cpp holds no FAILS_ or no COMPILES_ case')
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(lambda d: check(args.compiler, args.flags, args.guard, d), defines))
    results += check_mark(args.compiler, args.flags, args.guard)
    for holds, line in results:
        print(('  ' if holds else 'FAIL ') + line)
    failed = sum(1 for holds, _ in results if not holds)
    print(f'{len(results) - failed} of {len(results)} cases hold')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
