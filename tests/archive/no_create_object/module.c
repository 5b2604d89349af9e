/* A shared module that exports something, but not CreateObject. */
int tenrik_test_module_answer(void) { return 42; }
