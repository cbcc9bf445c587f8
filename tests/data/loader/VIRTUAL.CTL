LOAD DATA
INFILE 'Mi''x.Tab.DAT'
APPEND
INTO TABLE "Mi'x"."Tab"
FIELDS TERMINATED BY "," OPTIONALLY ENCLOSED BY '"'
TRAILING NULLCOLS
(
  "ID",
  "SUM" filler ,
  "WHEN" DATE "yyyy/MM/dd hh24:mi:ss",
  "Q""T",
  "TOTAL" filler 
)
