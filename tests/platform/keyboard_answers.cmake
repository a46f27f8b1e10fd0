# The terminal's answers taken out from among the keys.
gainchart_test(keyboard_answers_test SOURCES keyboard_answers_test.cpp LIBS gainchart_terminal_input)
