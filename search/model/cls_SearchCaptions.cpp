/*
 * Holds the editor's caption texts, filled from built-in defaults, and reports changes through
 * OnChange, either at once or when an update ends.
 */
#include "cls_SearchCaptions.h"

namespace {

constexpr std::array<std::string_view, SearchCaptionCount> kDefaults{
#define ORVEX_CAPTION_DEFAULT(name, text) text,
    ORVEX_SEARCH_CAPTIONS(ORVEX_CAPTION_DEFAULT)
#undef ORVEX_CAPTION_DEFAULT
};

}  // namespace

TSearchCaptionData::TSearchCaptionData() {
  for (size_t i = 0; i < fTexts.size(); ++i) fTexts[i] = kDefaults[i];
}

std::string_view TSearchCaptionData::DefaultText(TSearchCaption Which) { return kDefaults[static_cast<size_t>(Which)]; }

void TSearchCaptionData::SetText(TSearchCaption Which, std::string Value) {
  std::string& stored = fTexts[static_cast<size_t>(Which)];
  if (stored == Value) return;
  stored = std::move(Value);
  if (OnChange && !fInUpdate) OnChange(this);
}

void TSearchCaptionData::EndUpdate() {
  // Reset before the call, so a text set by the handler is reported too. The call comes even if
  // nothing changed.
  fInUpdate = false;
  if (OnChange) OnChange(this);
}
