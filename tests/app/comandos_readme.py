#!/usr/bin/env python3
"""Runs the run commands of README.md as a user types them, from a folder that looks like the
repository's root (examples/ and scripts/ of the sources, build/ the build folder).

The commands are the README's code lines that start with build/app/tarvex_batch,
build/app/tarvex_resultados or bash scripts/ejemplo_nacional.sh, in README order. A code line right
below a command that starts with "# CF_VE[MUSD]: " is the figure the run must print; one that
starts with "# full run" marks a run of the whole national example, which takes minutes: its short
variant runs in its place. Every command that writes an example's data files (the national
script, tarvex_datos_ejemplo) runs again with hilos=3 appended and must print the same three
figures. The source tree's git status is the same before and after.

    comandos_readme.py <source folder> <build folder> <scratch folder>
"""
import os
import re
import shutil
import subprocess
import sys
import time

fuentes, build, raiz = (os.path.abspath(a) for a in sys.argv[1:4])
shutil.rmtree(raiz, ignore_errors=True)
os.makedirs(raiz)
for nombre, destino in (("examples", os.path.join(fuentes, "examples")),
                        ("scripts", os.path.join(fuentes, "scripts")), ("build", build)):
    os.symlink(destino, os.path.join(raiz, nombre))

PREFIJOS = ("build/app/tarvex_batch ", "build/app/tarvex_resultados ", "bash scripts/ejemplo_nacional.sh")
CIFRAS = re.compile(r"^CF_(VE|VaR\(5%\)|CVaR\(5%\))\[MUSD\]: .*$", re.M)

codigo = [l[4:] for l in open(os.path.join(fuentes, "README.md"), encoding="utf-8").read().split("\n")
          if l.startswith("    ")]
comandos = []
for i, l in enumerate(codigo):
    if l.startswith(PREFIJOS):
        sigue = codigo[i + 1] if i + 1 < len(codigo) else ""
        if sigue.startswith("# full run"):
            l = l.replace("build/ejemplo_nacional/ejemplo_nacional.sla",
                          "build/ejemplo_nacional_corta/ejemplo_nacional_corta.sla")
            if l.strip() == "bash scripts/ejemplo_nacional.sh":
                l += " corta"
        comandos.append((l, sigue[2:] if sigue.startswith("# CF_VE[MUSD]: ") else None))
if len(comandos) < 10:
    sys.exit(f"README.md: solo {len(comandos)} comandos de ejecución")


def estado_git():
    r = subprocess.run(["git", "-C", fuentes, "status", "--porcelain"], capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else None


antes = estado_git()
entorno = dict(os.environ)
entorno.pop("TARVEX_HOME", None)
fallas = []


def correr(comando):
    t = time.monotonic()
    r = subprocess.run(["bash", "-c", comando], cwd=raiz, env=entorno, capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    print(f"$ {comando}\n{r.stdout}{r.stderr}exit {r.returncode}, {time.monotonic() - t:.1f} s\n", flush=True)
    if r.returncode != 0:
        fallas.append(f"{comando}: exit {r.returncode}")
    return r.stdout


for comando, cifra in comandos:
    salida = correr(comando)
    if cifra is not None and cifra not in salida.split("\n"):
        fallas.append(f"{comando}: no imprime {cifra}")
    if "monitores=" in comando or not ("tarvex_datos_ejemplo" in comando or "ejemplo_nacional.sh" in comando):
        continue
    otra = correr(comando + " hilos=3")
    if CIFRAS.findall(salida) == [] or [m.group(0) for m in CIFRAS.finditer(otra)] != \
            [m.group(0) for m in CIFRAS.finditer(salida)]:
        fallas.append(f"{comando}: otras cifras con hilos=3")

despues = estado_git()
if antes is not None and despues != antes:
    fallas.append("git status cambió:\n" + despues)
# Only links are left there (the runs write into build/): no loop stays in the build folder.
shutil.rmtree(raiz)
for f in fallas:
    print("FALLA:", f)
sys.exit(1 if fallas else 0)
