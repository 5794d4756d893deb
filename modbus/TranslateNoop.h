#pragma once
// Marks a text for the translation catalogue in code that is built without Qt: the
// codec and the worker hand out their texts in the source language (Chinese), and the
// window shows them through QCoreApplication::translate(context, text). Spelled as
// Qt spells it, so that a file seeing both definitions is fine.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
// A text with a count (%n), whose wording each language chooses by the count.
#ifndef QT_TRANSLATE_N_NOOP
#define QT_TRANSLATE_N_NOOP(scope, x) x
#endif
