/* The same job as sinedd done the plain C way, as a yardstick for its speed:
 *   scanf_printf <lower> <upper> <weather.csv> <report>
 * reads the station header, the heading line and every day with fscanf, computes the
 * single-sine degree-days in double precision, and writes each day line with printf to
 * standard output and with fprintf to the report. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static double area(double tx, double tn, double threshold) {
    const double mean = (tx + tn) / 2.0;
    const double range = tx - tn;
    if (tn >= threshold) return mean - threshold;
    if (tx <= threshold) return 0.0;
    const double x = (threshold - mean) / range * 2.0;
    const double angle = asin(x);
    return ((mean - threshold) * (M_PI / 2.0 - angle) + cos(angle) * range / 2.0) / M_PI;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: scanf_printf <lower> <upper> <weather.csv> <report>\n");
        return 2;
    }
    const double lower = atof(argv[1]);
    const double upper = atof(argv[2]);
    FILE* in = fopen(argv[3], "rb");
    FILE* report = fopen(argv[4], "wb");
    if (in == NULL || report == NULL) {
        perror("scanf_printf");
        return 1;
    }
    char station[256];
    float h[7];
    if (fscanf(in, "%255[^,],%f,%f,%f,%f,%f,%f,%f%*[^\n]\n", station, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5],
               &h[6]) != 8 ||
        fscanf(in, "%*[^\n]\n") != 0) {
        fprintf(stderr, "scanf_printf: no station header\n");
        return 1;
    }
    fprintf(report, " %s, %g, %g, %g, %g\r\n  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD\r\n", argv[4], h[0],
            h[1], h[2], h[3]);
    char date[64];
    int doy;
    float tx, tn;
    while (fscanf(in, "%63[^,],%d,%f,%f\r\n", date, &doy, &tx, &tn) == 4) {
        const double ddl = area(tx, tn, lower);
        const double ddu = area(tx, tn, upper);
        printf("%9s,%4d,%6.1f,%6.1f,%6.1f,%6.1f,%6.1f\r\n", date, doy, tx, tn, ddl, ddu, ddl - ddu);
        fprintf(report, "%9s,%4d,%6.1f,%6.1f,%6.1f,%6.1f,%6.1f\r\n", date, doy, tx, tn, ddl, ddu, ddl - ddu);
    }
    return fclose(report) == 0 && fclose(in) == 0 ? 0 : 1;
}
