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
    if (e.paused || e.sem_clientes) return AMBAR;
    return VERDE;
}

QString _status_txt(const Estado& e) {
    if (e.erro) return "ERRO: " + qs(*e.erro);
    if (e.rodando_agora) return "rodando…";
    if (e.paused) return "pausado";
    if (e.sem_clientes) return "não configurado — abra Configurações…";
    if (e.ultimo) return "ok (ult. " + qs(*e.ultimo) + ")";
    return "ok";
}

}  // namespace tervane::agent::ui
