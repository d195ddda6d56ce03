" Files ending in .qz are source files of the qz language.
autocmd BufNewFile,BufRead *.qz setfiletype qz
