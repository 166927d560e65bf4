// Saving a workbook held in memory as an .xlsx file (libxlsxwriter): worksheets with their values
// and number formats, chart sheets with the chart members a file can carry.
#pragma once

#include <cstddef>
#include <string>

#include "postproc/uExcelFile.h"

// Written through a temporary file, then through the one write helper onto archivo.
void GuardarLibroXlsx(const TLibroEnMemoria& libro, const std::string& archivo);

// How many characters a cell shows with its number format (decimals, thousands separators, a
// percent's value times 100 and its sign; a date as wide as its format): the columns are made
// that wide plus two.
size_t AnchoFormateado(const TValorCelda& v, const std::string& formato);
