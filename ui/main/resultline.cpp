/*
 * Shows one text at a time in a label. Each change made here goes through setText, which renews
 * the tool tip too; say and notSaved first stop the link's watch, report and addApplied leave it
 * running.
 */
#include "ui/main/resultline.h"

#include "ui/main/resultwords.h"
#include "ui/main/xplanelink.h"

#include <QLabel>

#include <cstdio>

ResultLine::ResultLine(QLabel* label, XPlaneLink* link, QObject* parent)
    : QObject(parent), label_(label), link_(link) {}

void ResultLine::say(const QString& text) {
    link_->stopWatch();
    setText(text);
}

void ResultLine::report(const QString& text) {
    setText(text);
}

void ResultLine::addApplied(const QString& said) {
    // The label is the only store of the line, so the addition goes onto whatever it shows now.
    setText(resultwords::withApplied(label_->text(), said));
    emit appliedShown();
}

void ResultLine::notSaved(const QString& file, const QString& reason) {
    say(notSavedLine(file, reason));
}

QString ResultLine::notSavedLine(const QString& file, const QString& reason) {
    const QString text = resultwords::notSaved(file, reason);
    std::fprintf(stderr, "nimbulator: %s\n", text.toLocal8Bit().constData());
    return text;
}

// A wrapped label cannot elide: a text taller than the label is shown whole
// in its tool tip.
void ResultLine::setText(const QString& text) {
    label_->setText(text);
    // Measured after the label has the new text, since the height depends on it.
    const bool clipped = label_->heightForWidth(label_->width()) > label_->height();
    label_->setToolTip(clipped ? text : QString());
}
