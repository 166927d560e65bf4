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

    comandos_readme.py <source folder> <build folder> <scratch folder> [--raiz-con-blancos]

With --raiz-con-blancos the root is a folder named with blanks and non-ASCII letters inside the
scratch folder, holding a copy of examples/ and the three programs under build/app/, and only the
commands that post-process results (a template given or listed by the case, the national script) run: once with the working
root beside the programs and once with a TARVEX_HOME also named so. Every workbook must be there.
"""
import os
import re
import shutil
import subprocess
import sys
import time

fuentes, build, raiz = (os.path.abspath(a) for a in sys.argv[1:4])
con_blancos = sys.argv[4:5] == ["--raiz-con-blancos"]
PROGRAMAS = ("tarvex_batch", "tarvex_resultados", "tarvex_datos_ejemplo")
shutil.rmtree(raiz, ignore_errors=True)
os.makedirs(raiz)
andamio = raiz
if con_blancos:
    # The repository as cloned under "Mis proyectos": every path the runs write holds blanks.
    raiz = os.path.join(andamio, "Mis proyectos", "clon ñandú, 2")
    shutil.copytree(os.path.join(fuentes, "examples"), os.path.join(raiz, "examples"))
    os.symlink(os.path.join(fuentes, "scripts"), os.path.join(raiz, "scripts"))
    os.makedirs(os.path.join(raiz, "build", "app"))
    for p in PROGRAMAS:
        origen, destino = os.path.join(build, "app", p), os.path.join(raiz, "build", "app", p)
        try:
            os.link(origen, destino)
        except OSError:
            shutil.copy2(origen, destino)
else:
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
        if con_blancos and "plantilla" not in l and "ejemplo_nacional.sh" not in l:
            continue
        comandos.append((l, sigue[2:] if sigue.startswith("# CF_VE[MUSD]: ") else None))
if con_blancos and len(comandos) < 3:
    sys.exit(f"README.md: solo {len(comandos)} comandos de post-proceso")
if not con_blancos and len(comandos) < 10:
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


if con_blancos:
    casas = [None, os.path.join(andamio, "casa de Tarvex ñ")]
    for casa in casas:
        if casa is None:
            entorno.pop("TARVEX_HOME", None)
        else:
            entorno["TARVEX_HOME"] = casa
        for comando, cifra in comandos:
            salida = correr(comando)
            if cifra is not None and cifra not in salida.split("\n"):
                fallas.append(f"{comando}: no imprime {cifra}")
            libros = re.findall(r"^Libro en: (.*\.xlsx)$", salida, re.M)
            if not libros:
                fallas.append(f"{comando} (TARVEX_HOME={casa}): no escribe ningún libro")
            for libro in libros:
                dentro = casa if casa is not None else os.path.join(raiz, "build")
                if not os.path.isfile(libro) or not os.path.abspath(libro).startswith(dentro + os.sep):
                    fallas.append(f"{comando}: el libro {libro} no está en {dentro}")
    despues = estado_git()
    if antes is not None and despues != antes:
        fallas.append("git status cambió:\n" + despues)
    if not fallas:
        shutil.rmtree(andamio)
    for f in fallas:
        print("FALLA:", f)
    sys.exit(1 if fallas else 0)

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
