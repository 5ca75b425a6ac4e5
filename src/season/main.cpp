// sinedd-season: running totals of degree-days from a biofix, target dates and charts, for
// many weather stations at once.
#include "season/program.hpp"

int main(int argc, char** argv) { return sinedd::season::runSeason(argc, argv); }
