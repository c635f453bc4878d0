#!/usr/bin/env python3
"""Parses a Checkstyle or JUnit document as Python's own tools read it.

parse_xml.py FILE prints, for each <file> or <testcase>, "<tag> <its name
as UTF-8 in hex> <how many error and failure elements it holds>".
"""
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
for element in root.iter():
    if element.tag in ("file", "testcase"):
        messages = sum(1 for child in element if child.tag in ("error", "failure"))
        print(element.tag, element.get("name").encode("utf-8").hex(), messages)
