/*
 * Starts a program with posix_spawn and returns at once, leaving a detached thread to wait for the
 * child and report its end.
 */
#include "app/uLanzadorProgramas.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

void TLanzadorPosix::Lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
                            TAlTerminarPrograma alTerminar) {
  if (programa.empty() || programa.front() != '/')
    throw std::invalid_argument("El programa a iniciar debe darse con su ruta absoluta: " + programa);
  if (access(programa.c_str(), X_OK) != 0)
    throw std::runtime_error("No se puede iniciar el programa " + programa + ": " + std::strerror(errno));
  // The argument vector needs writable strings. Pointers are taken only once the copy is complete,
  // since growth would move the strings.
  std::vector<std::string> copia;
  copia.reserve(argumentos.size() + 1);
  copia.push_back(programa);
  copia.insert(copia.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (std::string& a : copia) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number, hence strerror(r) and not errno.
  const int r = posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv.data(), environ);
  if (r != 0) throw std::runtime_error("No se puede iniciar el programa " + programa + ": " + std::strerror(r));
  std::thread([pid, alTerminar = std::move(alTerminar)] {
    int estado = 0;
    pid_t r = 0;
    // A wait interrupted by a signal is repeated.
    while ((r = waitpid(pid, &estado, 0)) < 0 && errno == EINTR) {
    }
    // A failed wait gives -1; a child killed by signal 9 gives 137.
    const int codigo = r < 0 ? -1 : WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    if (alTerminar) alTerminar(codigo);
  }).detach();
}
