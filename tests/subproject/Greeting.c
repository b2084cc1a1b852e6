/* A C source in a program that links the libraries: it compiles with what they hand their users. */
const char* EmbeddedGreeting(void);

const char* EmbeddedGreeting(void)
{
    return "embedded";
}
