// The shared ways every screen pauses, waits for a key and reads text.
#pragma once

namespace tuneloft {

// "Hit any key to continue." and a key.
void any_key();
// A message of one or more lines, then "Hit any key to continue." and a key.
void message_and_key(const char* message);
// Waits for one key of any kind and discards it.
void keypress();
// Reads a line of at most num - 1 characters into str (an array of num),
// then starts a new line.
void readstring(char* str, int num);
// The same for the manufacturer, model and notes of a driver: "@" separates
// those texts in the data file, so it is refused as a key.
void read_text_field(char* str, int num);
// A menu key without Enter (getch), or echoed (getche). A key without a
// character code comes back as 0 with its scan code consumed, so that no menu
// mistakes a scan code for a letter.
int menu_getch();
int menu_getche();

} // namespace tuneloft
