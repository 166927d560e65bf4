/*
 * Keeps one process-wide catalogue pointer and converts built-in UTF-8 texts to QString,
 * translating them only while a catalogue is installed.
 */
#include "gui/uTraduccion.h"

#include "app/uCatalogoPO.h"

namespace {
const TCatalogoPO* gCatalogo = nullptr;
}

void FijarCatalogo(const TCatalogoPO* catalogo) { gCatalogo = catalogo; }
const TCatalogoPO* CatalogoVigente() { return gCatalogo; }

QString Tr(const char* texto) {
  if (gCatalogo == nullptr) return QString::fromUtf8(texto);
  return QString::fromStdString(gCatalogo->Traducir(texto));
}
