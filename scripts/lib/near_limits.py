#!/usr/bin/env python3
"""Lists the tests of a CTest run that took more than half of their time limit, slowest share first.

Usage: near_limits.py BUILD_DIR JUNIT_FILE DEFAULT_LIMIT_SECONDS

The times come from the run's JUnit file (ctest --output-junit), the limits from each test's TIMEOUT
property (ctest --show-only=json-v1) or, for a test without one, the default limit the run gave
ctest (--timeout). Prints nothing when every test stayed within half of its limit.
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def limits(build_dir, default):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing).get("tests", []):
        limit = default
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT":
                limit = float(prop["value"])
        found[test["name"]] = limit
    return found


def main():
    build_dir, junit, default = sys.argv[1], sys.argv[2], float(sys.argv[3])
    limit_of = limits(build_dir, default)
    near = []
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        name = case.get("name", "")
        took = float(case.get("time", "0") or 0)
        limit = limit_of.get(name, default)
        if limit > 0 and took > limit / 2:
            near.append((took / limit, name, took, limit))
    if not near:
        return 0
    print(f"tests: {len(near)} took more than half of their time limit (the next to fail on a slower machine):")
    for share, name, took, limit in sorted(near, reverse=True):
        print(f"  {name}: {took:.0f} s of {limit:.0f} s ({share:.0%})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
