#pragma once
// The tray image and what it shows about STATE.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include "agent/estado.h"

namespace tervane::agent::ui {

inline const QColor VERMELHO(200, 60, 60);
inline const QColor AMBAR(210, 170, 40);
inline const QColor VERDE(50, 160, 80);

// 64x64, transparent; a disc from (8, 8) to (56, 56) in the colour and a white "C6" whose
// top-left corner is at `texto`.
QImage _icon_img(const QColor& cor, QPoint texto = {24, 22});
QColor _cor(const Estado& e);
QString _status_txt(const Estado& e);
// " — " before each certificate warning; empty without any.
QString _com_avisos(const std::vector<std::string>& avisos);

}  // namespace tervane::agent::ui
