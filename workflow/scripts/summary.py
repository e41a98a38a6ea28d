"""The summary of a set of scans: a table with one line per structure and an index page that
links every report.

Usage: summary.py TABLE INDEX [--refused NAME REASON]... STATUS_FILE...

Each STATUS_FILE is a results/NAME/status.tsv; one that is missing (its job failed, or did not
run) is a line saying so, with the reason the job left in results/NAME/failure.txt. Each
--refused names a structure that was not scanned at all (a file name the workflow cannot use).
"""
import html
import sys
import urllib.parse
from pathlib import Path

# warnings: what surfdpa-prep said of the file; options: those the workflow passed to
# surfdpa-prep scan (the tool's defaults for the others); network: the parameters of the deck
# the scan read; version: surfdpa-prep's.
COLUMNS = ["name", "beads", "probe_points", "status", "message", "cpu_seconds",
           "best_site_score", "best_site_residues", "warnings", "options", "network", "version"]


def arguments(words):
    """(refused, status files) of the command line after TABLE and INDEX."""
    refused, status_files = [], []
    i = 0
    while i < len(words):
        if words[i] == "--refused":
            if i + 2 >= len(words):
                sys.exit("summary.py: --refused takes a name and a reason")
            refused.append((words[i + 1], words[i + 2]))
            i += 3
        else:
            status_files.append(words[i])
            i += 1
    return refused, status_files


def unfinished(status_file):
    """The line of a structure without a result."""
    folder = Path(status_file).parent
    note = folder / "failure.txt"
    reason = note.read_text().strip() if note.is_file() else ""
    reason = reason or f"its job did not finish (see {folder / 'scan.log'} and Snakemake's log)"
    return unscanned(folder.name, "failed", f"no result: {reason}; the next run redoes it")


def unscanned(name, status, message):
    """The line of a structure that was not scanned."""
    return [name, "0", "0", status, message] + [""] * (len(COLUMNS) - 5)


def main(table, index, words):
    refused, status_files = arguments(words)
    rows = []  # (row, status file or None)
    for status_file in status_files:
        path = Path(status_file)
        row = path.read_text().rstrip("\n").split("\t") if path.is_file() else unfinished(path)
        rows.append((row, path))
    rows += [(unscanned(name, "refused", reason), None) for name, reason in refused]
    rows.sort(key=lambda item: item[0][0])
    Path(table).write_text("\t".join(COLUMNS) + "\n" +
                           "".join("\t".join(row) + "\n" for row, _ in rows))
    root = Path(index).parent
    lines = []
    for row, status_file in rows:
        name = row[0]
        report = status_file.parent / f"{name}_report.html" if status_file else None
        cells = [html.escape(cell) for cell in row]
        if report and report.exists():
            link = urllib.parse.quote(str(report.relative_to(root)))
            cells[0] = f'<a href="{html.escape(link)}">{cells[0]}</a>'
        good = row[3] == "0"
        lines.append(f'<tr class="{"ok" if good else "failed"}">' +
                     "".join(f"<td>{c}</td>" for c in cells) + "</tr>")
    failed = sum(1 for row, _ in rows if row[3] != "0")
    Path(index).write_text(f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>surfdpa scans</title>
<style>
body {{ font-family: sans-serif; margin: 2em; }}
table {{ border-collapse: collapse; }}
td, th {{ border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }}
tr.failed td {{ background: #fde8e8; }}
</style></head><body>
<h1>surfdpa scans</h1>
<p>{len(rows)} structures, {len(rows) - failed} scanned, {failed} not (see the message).
The best site is the top-ranked one of each structure's report.</p>
<table>
<tr>{"".join(f"<th>{c}</th>" for c in COLUMNS)}</tr>
{chr(10).join(lines)}
</table>
</body></html>
""")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
