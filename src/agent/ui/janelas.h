#pragma once
// Pieces every window of the agent shares. Windows live on the GUI thread, each on its own and
// several at once; work threads hand their results over with na_gui.
#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

namespace tervane::agent::ui {

// Runs `f` on the GUI thread, later; callable from any thread.
void na_gui(std::function<void()> f);

QString qs(std::string_view utf8);
std::string us(const QString& s);

// A read-only text area without line wrapping, in "Consolas" 9 (a fixed-width face where
// Consolas is missing).
QPlainTextEdit* area_texto(QWidget* pai);
void mostrar_texto(QPlainTextEdit* area, const QString& texto);  // replaced, scrolled to the end

// A top-level window that deletes itself when closed.
QWidget* nova_janela(const QString& titulo, int largura, int altura);
// A message box titled "Tervane Agent" that does not hold up its caller; over `pai` when given.
void mensagem(const QString& texto, QWidget* pai = nullptr);
// The same with a warning icon: something failed or was refused.
void aviso(const QString& texto, QWidget* pai = nullptr);
// A yes/no question; `sim` or `nao` runs on the answer, before the box has gone.
void perguntar(const QString& texto, QWidget* pai, std::function<void()> sim,
               std::function<void()> nao = {});

// Width of n digits of the widget's font: a width given in characters.
int largura_chars(const QWidget* w, int n);

}  // namespace tervane::agent::ui
