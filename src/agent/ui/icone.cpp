#include "agent/ui/icone.h"

#include <QPainter>

#include "agent/ui/janelas.h"

namespace tervane::agent::ui {

QImage _icon_img(const QColor& cor, QPoint texto) {
    QImage img(64, 64, QImage::Format_RGBA8888);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cor);
    p.drawEllipse(QRectF(8, 8, 48, 48));
    QFont fonte;
    fonte.setPixelSize(14);
    fonte.setBold(true);
    p.setFont(fonte);
    p.setPen(Qt::white);
    p.drawText(QRect(texto, QSize(40, 20)), Qt::AlignLeft | Qt::AlignTop, "C6");
    return img;
}

QColor _cor(const Estado& e) {
    if (e.erro) return VERMELHO;
    if (e.paused || !e.avisos.empty()) return AMBAR;
    return VERDE;
}

QString _status_txt(const Estado& e) {
    if (e.erro) return "ERRO: " + qs(*e.erro);
    if (e.rodando_agora) return "rodando…";
    if (e.paused) return "pausado";
    const QString ok = e.ultimo ? "ok (ult. " + qs(*e.ultimo) + ")" : "ok";
    return ok + _com_avisos(e.avisos);
}

QString _com_avisos(const std::vector<std::string>& avisos) {
    QString out;
    for (const auto& a : avisos) out += " — " + qs(a);
    return out;
}

}  // namespace tervane::agent::ui
