# Each structure: its bead count (which sizes its scan's job), then its scan; then the summary of
# the set. The count and the summary are small and run where Snakemake runs (localrules).


# The bead count, or why the structure is refused, then what surfdpa-prep said of the file.
rule beads:
    input:
        lambda wildcards: STRUCTURES[wildcards.name],
    output:
        f"{RESULTS}/{{name}}/beads.count",
    log:
        f"{RESULTS}/{{name}}/beads.log",
    params:
        selection=lambda wildcards: options(wildcards.name, SELECTION),
    shell:
        "{SCRIPTS:q}/count_beads {PREP:q} {input:q} {output:q} {params.selection:q} 2> {log:q}"


rule scan:
    input:
        structure=lambda wildcards: STRUCTURES[wildcards.name],
        beads=f"{RESULTS}/{{name}}/beads.count",
    output:
        f"{RESULTS}/{{name}}/status.tsv",
    log:
        f"{RESULTS}/{{name}}/scan.log",
    params:
        options=lambda wildcards: options(wildcards.name),
        folder=f"{RESULTS}/{{name}}",
    threads: config["threads"]
    resources:
        mem_mb=memory_mb,
        runtime=runtime_minutes,
        partition=config["partition"],
    shell:
        "SURFDPA_THREADS={threads} {SCRIPTS:q}/scan_structure "
        "{PREP:q} {wildcards.name:q} {input.structure:q} {input.beads:q} {params.folder:q} "
        "{output:q} {log:q} {params.options:q}"


rule summary:
    input:
        expand(f"{RESULTS}/{{name}}/status.tsv", name=sorted(STRUCTURES)),
    output:
        table=f"{RESULTS}/summary.tsv",
        index=f"{RESULTS}/index.html",
    log:
        f"{RESULTS}/summary.log",
    params:
        refused=lambda wildcards: refused_arguments(),  # a function: names are not patterns
    shell:
        "python3 {SCRIPTS:q}/summary.py {output.table:q} {output.index:q} {params.refused:q} "
        "{input:q} 2> {log:q}"
