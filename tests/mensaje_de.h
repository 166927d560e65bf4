// The message of the exception a call throws, for tests that check what an error says.
#pragma once

#include <exception>
#include <functional>
#include <string>

// What f throws, or "<sin excepción>" when it returns.
inline std::string mensajeDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<sin excepción>";
}
