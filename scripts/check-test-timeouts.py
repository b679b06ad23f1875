#!/usr/bin/env python3
"""Fails when a test of a build tree has no timeout of its own.

    scripts/check-test-timeouts.py BUILD_DIR [CTEST_ARGUMENT...]

Every test carries a TIMEOUT property, so that a test that hangs fails by
itself instead of holding up the whole run. The extra arguments go to
`ctest --show-only=json-v1` (for example -LE once, to check the tests a
stage runs).
"""

import json
import subprocess
import sys


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 64
    build = sys.argv[1]
    listing = subprocess.run(
        ["ctest", "--test-dir", build, "--show-only=json-v1", *sys.argv[2:]],
        check=True,
        capture_output=True,
        text=True,
    )
    tests = json.loads(listing.stdout).get("tests", [])
    missing = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        timeout = properties.get("TIMEOUT")
        if timeout is None or float(timeout) <= 0:
            missing.append(test["name"])
    if missing:
        print(f"{len(missing)} tests in {build} have no TIMEOUT:", file=sys.stderr)
        for name in missing:
            print(f"  {name}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
