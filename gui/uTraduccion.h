// The window's texts through the translation catalogue installed at start-up (the built-in
// texts without one).
#pragma once

#include <QString>

class TCatalogoPO;

// Installs the catalogue (not owned; nil: the built-in texts).
void FijarCatalogo(const TCatalogoPO* catalogo);
const TCatalogoPO* CatalogoVigente();
// The translation of a built-in text (UTF-8).
QString Tr(const char* texto);
