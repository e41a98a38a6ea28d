# The settings, checked before any job runs; the structures of the set and their names; each
# structure's options of surfdpa-prep; and the resources of its scan.
import math
import os
import shutil
import subprocess
from pathlib import Path

import jsonschema
import yaml
from snakemake.exceptions import WorkflowError
from snakemake.utils import validate

SCRIPTS = f"{workflow.basedir}/scripts"
SCHEMA = f"{workflow.basedir}/schemas/config.schema.yaml"
EXTENSIONS = (".pdb", ".ent", ".cif", ".mmcif")
# The scan's parameters, in the schema's order: every option of surfdpa-prep scan that a
# structure can be given. Those that choose the beads are options of surfdpa-prep cacrd too.
with open(SCHEMA) as schema:
    PARAMETERS = tuple(yaml.safe_load(schema)["properties"]["overrides"]["additionalProperties"]
                       ["properties"])
SELECTION = ("model", "chains", "only", "exclude")


def refuse(key, why):
    raise WorkflowError(f"config: {key}: {why}")


def check_settings():
    """The schema's verdict in one line that names the key, what is wrong and what is wanted."""
    try:
        validate(config, SCHEMA, set_default=False)
    except WorkflowError as refused:
        error = refused.__context__
        if not isinstance(error, jsonschema.ValidationError):
            raise
        where = "".join(f"{key}: " for key in error.absolute_path)
        # What the key holds, unless the refusal is of the whole config (an unknown key).
        wanted = where and isinstance(error.schema, dict) and error.schema.get("description")
        message = f"config: {where}{error.message}" + (f" ({wanted})" if wanted else "")
        raise WorkflowError(message) from None


def structure_names(paths):
    """The names surfdpa-prep scan gives the structures' files, and so their results folders, one
    per path: the tool's own rule (surfdpa-prep name)."""
    done = subprocess.run([PREP, "name", "--zero", "--", *paths], capture_output=True)
    if done.returncode != 0:
        refuse("structures", os.fsdecode(done.stderr).strip())
    return os.fsdecode(done.stdout).split("\0")[:-1]


def structure_files(setting):
    if isinstance(setting, list):
        paths = [str(p) for p in setting]
        for path in paths:
            if not Path(path).is_file():
                refuse("structures", f"{path} is not a file")
    elif Path(setting).is_file():
        paths = [setting]
    elif Path(setting).is_dir():
        paths = sorted(str(p) for p in Path(setting).iterdir()
                       if any(p.name.endswith(e) or p.name.endswith(e + ".gz") for e in EXTENSIONS))
        if not paths:
            refuse("structures", f"the folder {setting} holds no .pdb, .ent, .cif or .mmcif file")
    else:
        refuse("structures", f"{setting} is no file or folder (from {os.getcwd()})")
    # A file name that starts with a dash would be read as an option.
    return [f"./{p}" if p.startswith("-") else p for p in paths]


def unusable(name):
    """Why a structure's name cannot name its results folder and jobs, or None. The scan's
    commands quote every name; what is refused here is what the summary table or Snakemake itself
    cannot carry."""
    if name in ("", ".", ".."):
        return f"the file name leaves the name '{name}', which cannot name a results folder"
    if any(0xDC80 <= ord(c) <= 0xDCFF for c in name):
        return "the file name is not UTF-8 text, which the summary table is"
    if "{" in name or "}" in name:
        return "the file name holds a brace, which Snakemake reads as a wildcard in a file name"
    if "," in name:
        return "the file name holds a comma, at which Snakemake splits a cluster job's target"
    if "'" in name or "\\" in name:
        return ("the file name holds a quote or a backslash, which Snakemake does not quote "
                "safely in a cluster job's command")
    return None


def unprintable(file_name):
    """Why a file name is refused for a character that is not printable, or None. The tool
    names such a file's results with '_' in its place; the file itself Snakemake would pass to
    a cluster job's command line as it is."""
    if not file_name.isprintable():
        return ("the file name holds a tab, a line break or another character that is not "
                "printable, which a cluster job's command line would carry as it is")
    return None


def shown(name):
    """The name as the summary can show it: every character that is not printable escaped
    (a byte that is not UTF-8 as \\xNN)."""
    def char(c):
        if c.isprintable():
            return c
        if 0xDC80 <= ord(c) <= 0xDCFF:  # an undecodable byte of the file name
            return f"\\x{ord(c) - 0xDC00:02x}"
        return repr(c)[1:-1]
    return "".join(char(c) for c in name)


def surfdpa_prep(setting):
    """surfdpa-prep in the bin folder (relative to the project folder), or on the PATH for "";
    refused unless surfdpa is there too."""
    folder = Path(workflow.basedir).parent / setting if setting else None
    for program in ("surfdpa-prep", "surfdpa"):
        path = str(folder / program) if folder else shutil.which(program)
        if not (path and os.path.isfile(path) and os.access(path, os.X_OK)):
            refuse("bin", f"{folder or 'the PATH'} holds no program {program} (make build "
                          "builds both into build/)")
    return str(folder / "surfdpa-prep") if folder else "surfdpa-prep"


check_settings()
PREP = surfdpa_prep(config["bin"])
RESULTS = config["results"]
OVERRIDES = {str(name): values for name, values in config["overrides"].items()}
STRUCTURES = {}
REFUSED = []  # (name as shown, reason) of names that cannot be used: the summary names them
PATHS = structure_files(config["structures"])
for path, name in zip(PATHS, structure_names(PATHS)):
    reason = unusable(name) or unprintable(Path(path).name)
    if reason:
        REFUSED.append((shown(name if name not in ("", ".", "..") else Path(path).name),
                        f"{reason}; rename the file"))
        OVERRIDES.pop(name, None)
        continue
    if name in STRUCTURES:
        refuse("structures", f"two structures are named {name}: {STRUCTURES[name]} and {path}")
    STRUCTURES[name] = path
for name in OVERRIDES:
    if name not in STRUCTURES:
        refuse(f"overrides: {name}", "no structure of the set has this name (a file name without "
                                     "folder and extensions)")


def options(name, keys=PARAMETERS):
    """The options of surfdpa-prep for the parameters set for a structure (in the config, then
    its overrides), one word each; the shell command quotes every one. A parameter that is not
    set is not passed: the tool's default applies."""
    values = {key: config[key] for key in keys if key in config}
    values.update((key, value) for key, value in OVERRIDES.get(name, {}).items() if key in keys)
    words = []
    for key in keys:
        value = values.get(key)
        if value is True:  # a flag
            words.append(f"--{key}")
        elif value is not None and value is not False:
            words += [f"--{key}", str(value)]
    return words


def bead_count(input):
    """The structure's bead count (0 if refused), or None before its count is made: a dry run
    shows a scan's memory and time once the counts are there (snakemake --until beads)."""
    if not Path(input.beads).exists():
        return None
    text = Path(input.beads).read_text().split()
    return int(text[0]) if text and text[0].isdigit() else 0


def memory_mb(wildcards, input):
    """The packed Hessian, the modes and a margin for the tool and the probe loop. Without an
    nmode setting the scan is sized for all modes, the most the tool can take."""
    beads = bead_count(input)
    if beads is None:
        return None
    n = 3 * beads
    nmode = int(OVERRIDES.get(wildcards.name, {}).get("nmode", config.get("nmode", 0)))
    modes = n if nmode <= 0 or nmode > n else nmode
    return math.ceil((n * (n + 1) / 2 * 8 + n * modes * 8) / 2**20) + 512


def runtime_minutes(wildcards, input):
    """Measured about 2e-10 s times n^3 on one core for all modes; ten times that, and 5 min."""
    beads = bead_count(input)
    return None if beads is None else 5 + math.ceil(10 * 2e-10 * (3 * beads) ** 3 / 60)


def refused_arguments():
    """The names refused above, as summary.py takes them: --refused NAME REASON each."""
    return [word for name, reason in sorted(REFUSED) for word in ("--refused", name, reason)]
