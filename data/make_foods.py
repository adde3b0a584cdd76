#!/usr/bin/env python3
"""Builds data/foods.csv from the USDA SR24 foods shipped in Debian's
`cronometer` package (usda_sr24.jar: a zip holding one XML file per food).

Usage:
    python3 data/make_foods.py                  # fetches the .deb with apt-get
    python3 data/make_foods.py path/to/usda_sr24.jar

The package is only downloaded and unpacked in a temporary folder, never
installed. Output is deterministic: sorted by food number, LF line ends.
"""

import csv
import decimal
import glob
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

# Column name in the food table -> nutrient name in the XML files.
NUTRIENTS = [
    ("Water", "Water"),
    ("Energ_Kcal", "Energy"),
    ("Protein", "Protein"),
    ("Tot_Lipid", "Fat"),
    ("Ash", "Ash"),
    ("Carbohydrt", "Carbs"),
    ("Fiber_TD", "Fiber"),
    ("Sugar_Tot", "Sugars"),
    ("Calcium", "Calcium"),
    ("Iron", "Iron"),
    ("Magnesium", "Magnesium"),
    ("Phosphorus", "Phosphorus"),
    ("Potassium", "Potassium"),
    ("Sodium", "Sodium"),
    ("Zinc", "Zinc"),
    ("Vit_C", "Vitamin C"),
    ("FA_Sat", "Saturated"),
    ("FA_Mono", "Monounsaturated"),
    ("FA_Poly", "Polyunsaturated"),
    ("Cholestrl", "Cholesterol"),
]

HEADER = (
    ["NDB_No", "Shrt_Desc"]
    + [col for col, _ in NUTRIENTS]
    + ["GmWt_1", "GmWt_Desc1", "GmWt_2", "GmWt_Desc2", "Refuse_Pct", "Recipe", "Ingredient"]
)

NAME_LIMIT = 200
PLAIN_NUMBER = re.compile(r"-?\d+(\.\d+)?")


def plain(text):
    """The source writes Java doubles ("717.0", "0.0050"); keep the exact
    decimal value but drop the trailing zeros, never an exponent."""
    text = text.strip()
    if not PLAIN_NUMBER.fullmatch(text):
        raise ValueError("not a plain number: %r" % text)
    value = decimal.Decimal(text)
    out = format(value, "f")
    if "." in out:
        out = out.rstrip("0").rstrip(".")
    return "0" if out in ("", "-0") else out


def food_row(root):
    uid = root.get("uid")
    name = (root.get("name") or "").strip()
    if len(name) >= NAME_LIMIT:
        name = name[: NAME_LIMIT - 1].rstrip()
    amounts = {}
    measures = []
    for child in root:
        if child.tag == "nutrient":
            amounts[child.get("name")] = plain(child.get("amount"))
        elif child.tag == "measure":
            desc = "%s %s" % (plain(child.get("amount")), child.get("name").strip())
            measures.append((plain(child.get("grams")), desc))
    row = [int(uid), name] + [amounts.get(xml, "") for _, xml in NUTRIENTS]
    for i in range(2):
        row += list(measures[i]) if i < len(measures) else ["", ""]
    row += ["", 0, 1]
    return row


def rows_from_jar(jar_path):
    rows = []
    with zipfile.ZipFile(jar_path) as jar:
        for entry in jar.namelist():
            if not entry.endswith(".xml"):
                continue
            root = ET.fromstring(jar.read(entry))
            # The jar carries a placeholder (23999, a ground beef
            # "calculator") with no nutrients at all; it is not a food.
            if root.find("nutrient") is None:
                continue
            rows.append(food_row(root))
    rows.sort(key=lambda r: r[0])
    numbers = [r[0] for r in rows]
    if len(set(numbers)) != len(numbers):
        raise SystemExit("duplicate food numbers in %s" % jar_path)
    return rows


def fetch_jar(workdir):
    subprocess.run(["apt-get", "download", "cronometer"], cwd=workdir, check=True)
    deb = glob.glob(os.path.join(workdir, "cronometer_*.deb"))[0]
    unpacked = os.path.join(workdir, "pkg")
    subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    found = glob.glob(os.path.join(unpacked, "**", "usda_sr24.jar"), recursive=True)
    if not found:
        raise SystemExit("usda_sr24.jar not found in %s" % deb)
    return found[0]


def write_csv(rows, out_path):
    with open(out_path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out, quoting=csv.QUOTE_MINIMAL, lineterminator="\n")
        writer.writerow(HEADER)
        writer.writerows(rows)


def main():
    out_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foods.csv")
    if len(sys.argv) > 1:
        rows = rows_from_jar(sys.argv[1])
    else:
        with tempfile.TemporaryDirectory() as workdir:
            rows = rows_from_jar(fetch_jar(workdir))
    write_csv(rows, out_path)
    print("wrote %d foods to %s" % (len(rows), out_path))


if __name__ == "__main__":
    main()
