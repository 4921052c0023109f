/*
 * Prints a boxed text-mode error screen for a failed graphics start. A result code is looked up in
 * a table of screens; a match is printed as a header line, then two or three sections of label and
 * text cells divided by ruled lines. The four entry points without parameters that stand for a
 * single error pass a fixed code to the same lookup.
 */
#include "discdeck/errhlp.h"

#include <cstring>

#include "platform/dosrt/dos.h"

namespace discdeck {

namespace {

// Code page 437 line characters.
constexpr char DOUBLE_H = '\xCD', DOUBLE_V = '\xBA', SINGLE_H = '\xC4', SINGLE_V = '\xB3';
constexpr char TOP_LEFT = '\xC9', TOP_TEE = '\xD1', TOP_RIGHT = '\xBB';
constexpr char MID_LEFT = '\xC7', MID_CROSS = '\xC5', MID_RIGHT = '\xB6';
constexpr char BOTTOM_LEFT = '\xC8', BOTTOM_TEE = '\xCF', BOTTOM_RIGHT = '\xBC';

constexpr int LABEL_CELL = 17;
constexpr int TEXT_CELL = 40;
constexpr int MAX_SECTION_ROWS = 5;

struct section {
    const char* labels[2];
    const char* texts[MAX_SECTION_ROWS];
};

struct error_screen {
    int graph_result;
    section message, cause, correction;  // a correction without text is left out
};

constexpr section CARD_CAUSE = {
    {"  PROBABLE", "  ERROR CAUSE"},
    {"The graphics card is not properly", "installed or configured for your", "system"}};
constexpr section CARD_CORRECTION = {
    {"  ERROR", "  CORRECTION"},
    {"Please refer to your computer's User", "Guide or your graphics card's User", "manual to ensure that the correct",
     "configuration is obtained"}};

const error_screen SCREENS[] = {
    {-2, {{"  ERROR MESSAGE"}, {"Unable to detect a graphics card", "present in your system"}}, CARD_CAUSE,
     CARD_CORRECTION},
    {-3, {{"  ERROR MESSAGE"}, {"Unable to detect a graphics card", "driver present in your system"}}, CARD_CAUSE,
     CARD_CORRECTION},
    {-4, {{"  ERROR MESSAGE"}, {"Invalid graphics driver"}},
     {{"  PROBABLE", "  ERROR CAUSE"}, {"The graphics card does not support", "VGA mode used by this program"}},
     {{}, {}}},
    {-5, {{"  ERROR MESSAGE"}, {"Insufficient memory to run program"}},
     {{"  PROBABLE", "  ERROR CAUSE"}, {"There is not enough memory to run", "the program"}},
     {{"  ERROR", "  CORRECTION"},
      {"Please refer to your computer's User", "Guide for more details on freeing up", "more memory. You can also try",
       "removing some drivers to achieve the", "necessary memory required"}}},
};

// A line of the box: left corner, the label cell's run, the tee, the text
// cell's run, right corner.
void rule(char left, char run, char tee, char right) {
    // The 5 spare bytes hold the two corners, the tee, the newline and the closing zero; the
    // printed line is 60 columns wide.
    char text[LABEL_CELL + TEXT_CELL + 5];
    size_t n = 0;
    text[n++] = left;
    for (int i = 0; i < LABEL_CELL; ++i) text[n++] = run;
    text[n++] = tee;
    for (int i = 0; i < TEXT_CELL; ++i) text[n++] = run;
    text[n++] = right;
    text[n++] = '\n';
    text[n] = 0;
    dos::printf("%s", text);
}

// A cell's text, padded or cut to its width.
void cell(const char* text, int width) {
    // The precision cuts a text that is too long, and an empty string padded to width - n fills up
    // a short one: 16 characters in a cell of 17 get 1 blank. A null text becomes blanks.
    int n = text ? int(std::strlen(text)) : 0;
    if (n > width) n = width;
    dos::printf("%.*s%*s", n, text ? text : "", width - n, "");
}

// Takes the larger of the label count and the last used text row, so three texts beside two labels
// give 3. Labels alone also count as rows.
int rows_of(const section& s) {
    int rows = s.labels[1] ? 2 : (s.labels[0] ? 1 : 0);
    for (int i = 0; i < MAX_SECTION_ROWS; ++i)
        if (s.texts[i] && i + 1 > rows) rows = i + 1;
    return rows;
}

void section_rows(const section& s) {
    int rows = rows_of(s);
    for (int i = 0; i < rows; ++i) {
        dos::printf("%c", DOUBLE_V);
        // There are just two labels, so from the third row on a null keeps the index inside the
        // array and leaves the cell blank.
        cell(i < 2 ? s.labels[i] : nullptr, LABEL_CELL);
        dos::printf("%c  ", SINGLE_V);
        // The two blanks after the divider come out of the 40 columns, which leaves 38 for the
        // text and keeps the right edge in line with rule().
        cell(s.texts[i], TEXT_CELL - 2);
        dos::printf("%c\n", DOUBLE_V);
    }
}

void show(const error_screen& e) {
    errorheadermsg();
    rule(TOP_LEFT, DOUBLE_H, TOP_TEE, TOP_RIGHT);
    section_rows(e.message);
    rule(MID_LEFT, SINGLE_H, MID_CROSS, MID_RIGHT);
    section_rows(e.cause);
    if (rows_of(e.correction) > 0) {
        rule(MID_LEFT, SINGLE_H, MID_CROSS, MID_RIGHT);
        section_rows(e.correction);
    }
    rule(BOTTOM_LEFT, DOUBLE_H, BOTTOM_TEE, BOTTOM_RIGHT);
}

}  // namespace

void errorheadermsg() {
    // 22 + 19 + 19 characters give 60 columns, the width of the box below; with the newline and
    // the closing zero, 62 of the 64 bytes are used.
    char text[64];
    size_t n = 0;
    for (int i = 0; i < 22; ++i) text[n++] = DOUBLE_H;
    const char* title = " ERROR ENCOUNTERED ";
    for (const char* p = title; *p; ++p) text[n++] = *p;
    for (int i = 0; i < 19; ++i) text[n++] = DOUBLE_H;
    text[n++] = '\n';
    text[n] = 0;
    dos::printf("%s", text);
}

bool showgrapherror(int graph_result) {
    for (const error_screen& e : SCREENS)
        if (e.graph_result == graph_result) {
            show(e);
            return true;
        }
    return false;
}

void nographcard() { showgrapherror(-2); }
void nofile() { showgrapherror(-3); }
void novaliddriver() { showgrapherror(-4); }
void nomem() { showgrapherror(-5); }

}  // namespace discdeck
