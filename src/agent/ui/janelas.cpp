#include "agent/ui/janelas.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

namespace tervane::agent::ui {

void na_gui(std::function<void()> f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string us(const QString& s) {
    return s.toUtf8().toStdString();
}

QPlainTextEdit* area_texto(QWidget* pai) {
    auto* area = new QPlainTextEdit(pai);
    area->setReadOnly(true);
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fonte("Consolas", 9);
    fonte.setStyleHint(QFont::Monospace);
    if (!QFontDatabase::hasFamily("Consolas")) {
        fonte = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fonte.setPointSize(9);
    }
    area->setFont(fonte);
    return area;
}

void mostrar_texto(QPlainTextEdit* area, const QString& texto) {
    area->setPlainText(texto);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

QWidget* nova_janela(const QString& titulo, int largura, int altura) {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(titulo);
    w->resize(largura, altura);
    return w;
}

namespace {

QMessageBox* caixa(QMessageBox::Icon icone, const QString& texto, QWidget* pai,
                   QMessageBox::StandardButtons botoes = QMessageBox::Ok) {
    auto* box = new QMessageBox(icone, "Tervane Agent", texto, botoes, pai);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(pai ? Qt::WindowModal : Qt::NonModal);
    return box;
}

}  // namespace

void mensagem(const QString& texto, QWidget* pai) {
    caixa(QMessageBox::Information, texto, pai)->show();
}

void aviso(const QString& texto, QWidget* pai) {
    caixa(QMessageBox::Warning, texto, pai)->show();
}

void perguntar(const QString& texto, QWidget* pai, std::function<void()> sim,
               std::function<void()> nao) {
    QMessageBox* box = caixa(QMessageBox::Question, texto, pai, QMessageBox::Yes | QMessageBox::No);
    box->button(QMessageBox::Yes)->setText("&Sim");
    box->button(QMessageBox::No)->setText("&Não");
    box->setDefaultButton(QMessageBox::No);
    // Before the box closes: a window opened on "yes" keeps a --config process alive.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, sim = std::move(sim), nao = std::move(nao)](QAbstractButton* b) {
                         const auto& f = box->standardButton(b) == QMessageBox::Yes ? sim : nao;
                         if (f) f();
                     });
    box->show();
}

int largura_chars(const QWidget* w, int n) {
    return w->fontMetrics().horizontalAdvance(QString(n, '0'));
}

}  // namespace tervane::agent::ui
