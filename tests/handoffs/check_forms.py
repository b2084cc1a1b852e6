#!/usr/bin/env python3
"""Shows that the build's QFuture refuses every way of writing a typed future as a QFuture<void>.

    check_forms.py --compiler <c++> --guard <folder> -- <flags for Qt's headers...>

Forms.cpp holds the cases. Each FAILS_<name> case is compiled alone (syntax only) twice: against
Qt's own headers, where it must compile, so that it is a real hand-off the guard has to catch and
not a mistake of the case; and with <folder> (the build's QFuture) first on the include path,
where it must fail: the two compilations differ in that header alone. (Some forms fail on the
deleted function, others, such as std::pair's and std::optional's constructors, because their
constraints see the conversion gone.) The COMPILES_ cases, futures handed on as the type they
are, are compiled together and must compile both ways. Prints one line per case; the exit status
is 1 when any case does not hold.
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
    for holds, line in results:
        print(('  ' if holds else 'FAIL ') + line)
    failed = sum(1 for holds, _ in results if not holds)
    print(f'{len(results) - failed} of {len(results)} cases hold')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
