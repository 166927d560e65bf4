#!/usr/bin/env python3
"""Checks the cells of workbooks written by the results program, as a spreadsheet reads them:
in every data sheet (its second row holds the headers, "paso" first) each column with values has
a header, the step is a whole number, every other value a number or a date, and each column is at
least as wide as its longest shown value plus two characters; every chart's x axis has a title, and
on a horizon of a year or less the date axis is labelled by month.

    libro_celdas.py <workbook> ...
"""
import datetime
import sys

import openpyxl
from openpyxl.utils import get_column_letter

MES = 365.2425 / 12


def mostrado(c):
    """The text a spreadsheet shows for the cell with its number format."""
    v, f = c.value, c.number_format
    if isinstance(v, datetime.datetime):
        return f.replace('"', "").replace("\\", "")
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        return str(v)
    if f in ("General", ""):
        return f"{v:.10g}"
    pct = "%" in f
    x = v * 100 if pct else v
    dec = len(f.split(".", 1)[1].rstrip("%")) if "." in f else 0
    t = f"{x:,.{dec}f}" if "," in f else f"{x:.{dec}f}"
    return t + ("%" if pct else "")


fallas = []
for archivo in sys.argv[1:]:
    libro = openpyxl.load_workbook(archivo)
    hojas = 0
    for ws in libro.worksheets:
        if ws.cell(2, 1).value != "paso":
            continue
        hojas += 1
        filas = list(ws.iter_rows(min_row=3))
        for col in range(1, ws.max_column + 1):
            celdas = [f[col - 1] for f in filas if f[col - 1].value is not None]
            if not celdas:
                continue
            donde = f"{archivo}: {ws.title} columna {get_column_letter(col)}"
            if not isinstance(ws.cell(2, col).value, str) or not ws.cell(2, col).value:
                fallas.append(f"{donde}: sin encabezado")
            for c in celdas:
                if col == 1 and not (c.data_type == "n" and float(c.value).is_integer()):
                    fallas.append(f"{donde}{c.row}: el paso {c.value!r} no es un número entero")
                elif c.data_type not in ("n", "d"):
                    fallas.append(f"{donde}{c.row}: {c.value!r} no es un número ni una fecha")
            largo = max(len(mostrado(c)) for c in celdas + [ws.cell(2, col)])
            ancho = ws.column_dimensions[get_column_letter(col)].width
            if ancho is None or ancho < largo + 2:
                fallas.append(f"{donde}: ancho {ancho}, su valor más largo tiene {largo} caracteres")
    if hojas == 0:
        fallas.append(f"{archivo}: sin hojas de datos")
    for cs in libro.chartsheets:
        for g in cs._charts:
            donde = f"{archivo}: {cs.title}"
            if g.x_axis.title is None:
                fallas.append(f"{donde}: el eje x no tiene título")
            s = g.x_axis.scaling
            if s.min is not None and s.max is not None and 2 * MES <= s.max - s.min <= 366.2425:
                if g.x_axis.majorUnit is None or abs(g.x_axis.majorUnit - MES) > 1e-6:
                    fallas.append(f"{donde}: eje de fechas de {s.max - s.min:.0f} días sin una marca por mes")
for f in fallas:
    print("FALLA:", f)
sys.exit(1 if fallas else 0)
