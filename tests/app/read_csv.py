#!/usr/bin/env python3
"""Reads a CSV file as a spreadsheet would (';', Windows-1252) and prints its cells as JSON."""
import csv
import json
import sys

with open(sys.argv[1], encoding="cp1252", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
json.dump(rows, sys.stdout, ensure_ascii=True)
