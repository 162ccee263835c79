#pragma once
// Loc: the translation of the texts the game shows. Texts are written in English in code and
// data, and the English text itself is the key, so no text needs an id of its own and one
// without a translation shows in English. Russian is the one translation.
//
// Class-level and never instantiated: any code can call Loc::t without reaching a service
// first. The current language is `language` of GameState (of the active tree): "ru" selects
// Russian, anything else (or no GameState) English.
//
// The map comes from data/loc/ru.json in the packed data (English -> Russian), loaded at most
// once per run, at the first t() asked in Russian; an English run never reads it. A missing,
// unreadable or non-object file leaves every text in English for the rest of the run.
//
// How callers use it: translate a template before filling it in ("ACT %d", then the number);
// a translated template keeps the placeholders of its key in the same order. t() is evaluated
// when a text is built; a shown text keeps its language until its screen builds it again.
// Main thread only.
#include <string>
#include <string_view>

namespace vx {

class Loc {
 public:
  Loc() = delete;

  static constexpr const char* RU_FILE = "data/loc/ru.json";

  // The text to show for the English text s.
  static std::string t(std::string_view s);
  // True when the language is exactly "ru" (for the few texts built in code per language).
  static bool is_ru();

  // Tests: forgets the map and the load attempt, as at the start of a run.
  static void _reset();
};

}  // namespace vx
