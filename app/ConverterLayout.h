#pragma once

#include "DialogUnits.h"

#include <span>

// The main window's controls in creation order, positions in dialog units.
namespace ConverterLayout {
inline constexpr int kWidth = 389;
inline constexpr int kHeight = 284;
std::span<const DialogItem> Items();
// The buttons' icons, pictures and tips.
void SetPictures(CDialogLayout& layout);
} // namespace ConverterLayout
