// The sanitizers' suppressions of the window test programs, for reports inside Qt and the system
// libraries it loads, which are not instrumented:
// - the leak checker (AddressSanitizer builds): Qt's font database (fontconfig) and its desktop-bus
//   link (dbus) keep caches that no one frees at exit;
// - ThreadSanitizer: Qt's own threads (its thread pool, the desktop-bus thread) and its event queue
//   (on a real display, glib's main loop) synchronise through Qt's and glib's mutexes, which the checker cannot see, so it reports races on memory
//   that only Qt touches. Races whose stacks hold no Qt frame (the run's worker threads, the results
//   launcher) are still reported.
// Builds without the sanitizers ignore these functions.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n"
         "race:libQt6DBus.so\n"
         "race:libQt6XcbQpa.so\n"
         "race:libglib-2.0.so\n";
}
