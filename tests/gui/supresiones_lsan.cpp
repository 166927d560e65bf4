// The leak checker's suppressions of the window test programs. Qt's font database (fontconfig) and
// its desktop-bus link (dbus) keep caches that no one frees at exit; they are allocations of
// those system libraries, not of this program. Only the leak checker of the AddressSanitizer
// builds reads this; the other builds ignore the function.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
