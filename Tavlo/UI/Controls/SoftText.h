#pragma once

class Appearance;
class PlainLabel;
class QString;
class QWidget;

// A line of secondary text (a description, a note, a subtitle) wrapped over as many lines as it
// needs: plain text at `pixelSize`, regular weight, in `soft` whatever the appearance (it follows
// `appearance`).
PlainLabel *softText(const QString &text, int pixelSize, Appearance &appearance, QWidget *parent);
