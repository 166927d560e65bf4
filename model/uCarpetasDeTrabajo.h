// Working folders of the system, beside the program's folder, and the rotation of backup copies.
//
// P, the root of the working folders, is the parent of the program's folder; when the environment
// variable TARVEX_HOME is set (tests, CI, installed copies) it is P instead. Folder texts end with
// the separator "/".
#pragma once

#include <string>

inline constexpr char kSeparadorCarpetas = '/';

// Folder of the running program file, with a trailing separator.
std::string CarpetaEjecutable();
// Cuts a folder text (ending with a separator) back to its parent, keeping the trailing separator;
// a text without another separator, or an empty text, becomes the separator alone.
void CarpetaPadre(std::string& carpeta);
// Root of the working folders (TARVEX_HOME or the parent of CarpetaEjecutable()).
std::string CarpetaRaizDeTrabajo();

std::string CarpetaDebug();
std::string CarpetaRunDir();
std::string CarpetaDocsWord();
std::string CarpetaLibrerias();
std::string CarpetaDatosComunes();
std::string CarpetaCorridas();
std::string CarpetaTmp();

// Creates the missing working folders. Every folder is tried; the ones that cannot be created are
// reported together in the exception raised at the end.
void CrearCarpetasDeTrabajo();

// Moves an existing file into the "backups" subfolder of its folder under the name
// nombre_bkI.ext, I in 1..n: the first free one, or else the oldest one, which is replaced.
// Raises when the backups folder cannot be created or the move fails, so that the caller does not
// overwrite the only copy. A missing archivo is left alone.
void RotarBackups(const std::string& archivo, int n);

// The file name without its folder ("/" or "\" separators, or a drive colon) and its extension.
std::string NombreSinCarpetaNiExtension(const std::string& archivo);
void ReemplazarCaracter(std::string& s, char a, char b);

inline constexpr double CV_Indisponible() { return 10000.0; }
