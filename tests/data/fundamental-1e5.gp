\\ Makes fundamental-1e5.tsv (about a minute): every D <= 100000 with -D a fundamental
\\ discriminant, and its class number, exact (flag 1). gp -q fundamental-1e5.gp
default(parisize, 256000000);
f = fileopen("fundamental-1e5.tsv", "w");
filewrite(f, "# D\th(-D)\tevery D <= 100000 with -D fundamental (isfundamental(-D)), h from PARI/GP 2.15.2 qfbclassno(-D, 1)");
for (D = 1, 100000, if (isfundamental(-D), filewrite(f, Str(D, "\t", qfbclassno(-D, 1)))));
fileclose(f);
