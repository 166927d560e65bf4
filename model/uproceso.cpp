/*
 * Runs a child process with its input and output on two pipes and returns its output in pieces
 * with its exit code. After the spawn, the child's pipe ends are closed on this side; one poll
 * loop then feeds the input and reads the output until the output ends, and the child is waited
 * for last. Both directions share the loop because a full pipe in one could otherwise stall both
 * processes.
 */
#include "model/uproceso.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace {

// Closes on scope exit, so an exception from fallar leaks no pipe end; cerrar resets fd to -1 and
// can be repeated.
struct Descriptor {
  int fd = -1;
  ~Descriptor() { cerrar(); }
  void cerrar() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
};

// Blocks SIGPIPE in the calling thread while the child's input is written, so that a child that
// ends without reading gives EPIPE instead of killing us; a pending SIGPIPE is discarded after.
class BloqueoSigpipe {
 public:
  BloqueoSigpipe() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &s, &anterior_);
    // If the caller already had SIGPIPE blocked, a pending one may be the caller's own, so the
    // destructor leaves it alone.
    yaBloqueada_ = sigismember(&anterior_, SIGPIPE) == 1;
  }
  ~BloqueoSigpipe() {
    if (!yaBloqueada_) {
      sigset_t pendientes;
      sigpending(&pendientes);
      if (sigismember(&pendientes, SIGPIPE) == 1) {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGPIPE);
        // The zero timeout takes the pending signal without waiting. It must go before the mask is
        // restored, or unblocking would deliver it.
        timespec cero{0, 0};
        while (sigtimedwait(&s, nullptr, &cero) == -1 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &anterior_, nullptr);
  }
  const sigset_t& anterior() const { return anterior_; }

 private:
  sigset_t anterior_;
  bool yaBloqueada_ = false;
};

[[noreturn]] void fallar(const std::string& programa, int err) {
  throw std::runtime_error("No se pudo ejecutar el programa: " + programa + " (" + std::strerror(err) + ")");
}

// "ab\0cd" is stored as "ab"; a read that starts with NUL still adds an empty piece.
void agregarPieza(std::vector<std::string>& piezas, const char* buf, size_t n) {
  const void* nul = std::memchr(buf, '\0', n);
  if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - buf);
  piezas.emplace_back(buf, n);
}

}  // namespace

TResultadoProceso EjecutarProceso(const std::string& programa, const std::vector<std::string>& args,
                                  const std::string& entrada, const std::string& carpeta,
                                  size_t tamPieza) {
  // A read of zero bytes returns 0, which the loop below takes for the end of the output.
  if (tamPieza == 0) tamPieza = 1;
  Descriptor inLec, inEsc, outLec, outEsc;
  {
    int p[2];
    // Close-on-exec leaves the child with just the dup2 copies. If it inherited the write end of
    // its own input, it would never see that input end.
    if (::pipe2(p, O_CLOEXEC) != 0) fallar(programa, errno);
    inLec.fd = p[0];
    inEsc.fd = p[1];
    if (::pipe2(p, O_CLOEXEC) != 0) fallar(programa, errno);
    outLec.fd = p[0];
    outEsc.fd = p[1];
  }

  // With a folder to run in, a relative program path is made absolute first.
  std::string ruta = programa;
  const bool conCarpeta = ruta.find('/') != std::string::npos;
  // The child changes folder before the program is executed, so a relative path would be looked up
  // from carpeta.
  if (conCarpeta && !carpeta.empty()) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(ruta, ec);
    if (!ec) ruta = abs.string();
  }

  std::vector<std::string> argStr;
  argStr.reserve(args.size() + 1);
  argStr.push_back(programa);
  argStr.insert(argStr.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStr) argv.push_back(a.data());
  argv.push_back(nullptr);

  BloqueoSigpipe bloqueo;

  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, inLec.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&acciones, outEsc.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&acciones, outEsc.fd, STDERR_FILENO);
  if (!carpeta.empty()) posix_spawn_file_actions_addchdir_np(&acciones, carpeta.c_str());

  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  sigset_t defecto;
  sigemptyset(&defecto);
  // An ignored SIGPIPE and a blocked mask both survive exec, so the child gets the default action
  // and the mask from before bloqueo.
  sigaddset(&defecto, SIGPIPE);
  posix_spawnattr_setsigdefault(&atributos, &defecto);
  posix_spawnattr_setsigmask(&atributos, &bloqueo.anterior());
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = conCarpeta ? posix_spawn(&pid, ruta.c_str(), &acciones, &atributos, argv.data(), environ)
                      : posix_spawnp(&pid, ruta.c_str(), &acciones, &atributos, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  posix_spawnattr_destroy(&atributos);
  if (rc != 0) fallar(programa, rc);

  // While this process holds outEsc, reading the output could never reach its end.
  inLec.cerrar();
  outEsc.cerrar();

  TResultadoProceso res;
  size_t escritos = 0;
  // Without input the child sees end of file at once; otherwise writes are non-blocking, so a full
  // pipe returns EAGAIN and reading goes on.
  if (entrada.empty()) {
    inEsc.cerrar();
  } else {
    ::fcntl(inEsc.fd, F_SETFL, ::fcntl(inEsc.fd, F_GETFL) | O_NONBLOCK);
  }

  std::vector<char> buf(tamPieza);
  while (outLec.fd >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    fds[n++] = {outLec.fd, POLLIN, 0};
    if (inEsc.fd >= 0) fds[n++] = {inEsc.fd, POLLOUT, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // POLLERR counts too: it signals that the reader is gone, and the write then fails and closes
    // the input.
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = ::write(inEsc.fd, entrada.data() + escritos, entrada.size() - escritos);
      if (w > 0) {
        escritos += static_cast<size_t>(w);
        if (escritos == entrada.size()) inEsc.cerrar();
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        inEsc.cerrar();  // the program stopped reading its input (EPIPE)
      }
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      ssize_t r = ::read(outLec.fd, buf.data(), buf.size());
      if (r > 0) {
        agregarPieza(res.piezas, buf.data(), static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        outLec.cerrar();
      }
    }
  }
  // The output can end before the input is all written; closing here lets a child still reading
  // finish before the wait.
  inEsc.cerrar();

  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0) {
    if (errno != EINTR) {
      estado = -1;
      break;
    }
  }
  if (estado != -1) {
    // An exit with 3 gives 3, a kill by signal 9 gives 137; a failed wait keeps the initial -1.
    if (WIFEXITED(estado)) res.codigoSalida = WEXITSTATUS(estado);
    else if (WIFSIGNALED(estado)) res.codigoSalida = 128 + WTERMSIG(estado);
  }
  return res;
}
