import "internal"

// A long answer with every block kind: three heading levels, paragraphs with code spans, links
// and emphasis, bullets, a renumbered list, a quote, a rule, a closed and an unclosed code block.
MarkdownSheet {
    messageId: "gallery-answer"
    text: "# Como organizar os backups\n" +
          "Para começar, crie a pasta `~/backups` e confira o espaço livre com `df -h`. " +
          "O guia completo está em [documentação do rsync](https://rsync.samba.org/documentation.html) " +
          "e vale a leitura *com calma*, sobretudo a parte **sobre exclusões**. Evite ~~copiar tudo à mão~~.\n" +
          "\n" +
          "## O que copiar\n" +
          "- Documentos e planilhas da pasta `Documentos`\n" +
          "- Fotos, que costumam ocupar **muito** espaço e merecem uma linha mais longa para ver a quebra\n" +
          "+ Configurações em `~/.config`\n" +
          "\n" +
          "### Passo a passo\n" +
          "5. Conecte o disco externo\n" +
          "9. Rode o comando abaixo\n" +
          "12) Confira o relatório no fim\n" +
          "\n" +
          "> Dica: um backup que nunca foi restaurado não é um backup.\n" +
          "> Teste a restauração de um [arquivo](https://example.com/restaurar) por mês.\n" +
          "\n" +
          "---\n" +
          "\n" +
          "```bash\n" +
          "rsync -av --delete --exclude '.cache' --exclude 'node_modules' ~/Documentos/ /media/backup/Documentos/\n" +
          "echo \"pronto\"\n" +
          "```\n" +
          "\n" +
          "Se preferir, um resumo em Python ainda em andamento:\n" +
          "\n" +
          "```\n" +
          "import shutil\n" +
          "shutil.copytree('origem', 'destino'"
}
