// Starting another program: by its absolute path with an argument vector, never through a shell.
// The window starts the results program through this interface; tests give a stand-in.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Called when a started program ends, with its exit status (128 + the signal when killed), from
// another thread.
using TAlTerminarPrograma = std::function<void(int codigoSalida)>;

class TLanzadorDeProgramas {
 public:
  virtual ~TLanzadorDeProgramas() = default;
  // Starts programa (an absolute path) with the arguments (without the program) and does not wait;
  // alTerminar (may be empty) hears its end. Raises when the path is not absolute or the program
  // cannot be started.
  virtual void Lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
                      TAlTerminarPrograma alTerminar) = 0;
};

// posix_spawn; a thread of its own reaps the child when it ends and calls alTerminar.
class TLanzadorPosix final : public TLanzadorDeProgramas {
 public:
  void Lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
              TAlTerminarPrograma alTerminar) override;
};
