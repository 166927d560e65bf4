// Number texts of the load-flow reports, locale-free: r(w, d) is fixed notation with d decimals
// right-aligned in at least w characters.
#pragma once

#include <string>

std::string rFlucar(double x, int ancho, int decimales);
// Scientific notation with 6 decimals and a signed exponent of at least two digits.
std::string cientificoFlucar(double x);
// A text usable as one component of a file name: letters, digits, '-', '_' and '.' are kept,
// anything else becomes '_'.
std::string NombreDeArchivoSeguro(const std::string& s);
