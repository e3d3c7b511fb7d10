#pragma once
// The modal text prompt: a caption, a prompt line, one edit line of at most 255 characters that opens
// fully selected, "OK" (the default button) and "Annuler" (Escape).

#include <QDialog>

class QLineEdit;

namespace tessevo {

class PromptDialog : public QDialog {
    Q_OBJECT
public:
    PromptDialog(const QString& caption, const QString& prompt, const QString& text, QWidget* parent);
    QString Text() const;

private:
    QLineEdit* edit_;
};

}  // namespace tessevo
