#!/usr/bin/env bash
# The project's version is written once, in CMakeLists.txt; the Python package, which is used
# from its source folder as it stands, must say the same.
# Usage: one_version_test.sh <source directory> <the project's version>
set -euo pipefail
cd "$1"
version=$2
status=0
check() {  # file, what it says
    if [[ "$2" != "$version" ]]; then
        echo "$1 says version '$2', the project is $version"
        status=1
    fi
}
check python/pyproject.toml "$(sed -n 's/^version = "\(.*\)"$/\1/p' python/pyproject.toml)"
check python/zq4/__init__.py "$(sed -n 's/^__version__ = "\(.*\)"$/\1/p' python/zq4/__init__.py)"
((status == 0)) && echo "one version: $version"
exit $status
