#!/usr/bin/env python3
"""Validates a SARIF log against the schema and prints what a test compares.

check_sarif.py SCHEMA LOG prints "INVALID <where> <why>" for every way the log
breaks the schema, "BAD URI <uri>" for a location that is no relative URI
reference, and for each result "RESULT <bytes of the decoded URI in hex>
<ruleId> <level> <startLine> <startColumn> <text>" (0 where a place is not
given). Exits 0 once it could read both files.
"""
import json
import re
import sys
import urllib.parse

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
log = json.load(open(sys.argv[2], encoding="utf-8"))

validator = jsonschema.validators.validator_for(schema)(schema, format_checker=jsonschema.FormatChecker())
for error in sorted(validator.iter_errors(log), key=str):
    print("INVALID", "/".join(str(p) for p in error.absolute_path), error.message.replace("\n", " "))

# RFC 3986: a relative reference whose first segment holds no colon.
REFERENCE = re.compile(r"^(?:[A-Za-z0-9\-._~!$&'()*+,;=:@/]|%[0-9A-Fa-f]{2})*$")
for run in log.get("runs") or []:
    rules = [rule["id"] for rule in run["tool"]["driver"].get("rules", [])]
    for result in run.get("results", []):
        if rules[result["ruleIndex"]] != result["ruleId"]:
            print("INVALID ruleIndex", result["ruleIndex"], "does not name", result["ruleId"])
        location = result["locations"][0]["physicalLocation"]
        uri = location["artifactLocation"]["uri"]
        if not REFERENCE.match(uri) or ":" in uri.split("/")[0]:
            print("BAD URI", uri)
        region = location.get("region", {})
        print("RESULT", urllib.parse.unquote_to_bytes(uri).hex(), result["ruleId"], result["level"],
              region.get("startLine", 0), region.get("startColumn", 0), result["message"]["text"])
