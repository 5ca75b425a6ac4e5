#include "driver/run.hpp"

int main() { return sinedd::runProgram(); }
