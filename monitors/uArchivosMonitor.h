// File names of monitor outputs: taken inside the run's output folder.
#pragma once

#include <string>

// carpeta + nombre, where nombre is relative ("/" and "\" both separate; subfolders are created).
// An absolute name or one with a ".." component is refused, naming the monitor.
std::string ArchivoEnCarpetaDeSalida(const std::string& carpeta, const std::string& nombre,
                                     const std::string& monitor);
